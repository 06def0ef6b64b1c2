// What the fake library VykTestFakes exports to the tests that link it (its classes stay hidden).
#pragma once

#define VYK_FAKES_API __attribute__((visibility("default")))

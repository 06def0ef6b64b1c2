// The store files of tests come from the store generator (shared/storegen/store_writer.h).
#pragma once

#include "shared/storegen/store_writer.h"

// The frame's failure codes and string ids: one table, kept with the link code that raises them too.
#pragma once

#include "frame/links/frame_codes.h"

// The texts that stand in every component library's string table, so that a code with any facility and one of
// these ids means the same everywhere: the shared failure messages, the multimedia file failures (257-272),
// the fixed texts of the common failures (7221-7256, 57345-57388), the category registration messages and the
// product caption (57344).
#pragma once

#include "shared/errors/string_table.h"

#include <span>

inline constexpr UINT IDS_CATEGORY_REGISTER_FAILED = 119;
inline constexpr UINT IDS_CATEGORY_MANAGER_FAILED = 120;
inline constexpr UINT IDS_CATEGORY_IMPLEMENTER_FAILED = 121;
inline constexpr UINT IDS_ERROR_DETAILS_NOT_FOUND = 7230;
inline constexpr UINT IDS_ERROR_UNEXPECTED = 7245;
inline constexpr UINT IDS_ERROR_OUTOFMEMORY = 7246;
inline constexpr UINT IDS_ERROR_INVALIDARG = 7247;
inline constexpr UINT IDS_ERROR_FAIL = 7248;
inline constexpr UINT IDS_ERROR_NOT_REGISTERED = 7249;
inline constexpr UINT IDS_ERROR_POINTER = 7250;
inline constexpr UINT IDS_ERROR_FILE_NOT_FOUND = 7252;
inline constexpr UINT IDS_PRODUCT_CAPTION = 57344;

// The ids of the shared failure messages (the low 16 bits of a code of any facility).
inline constexpr UINT VYK_NO_AUDIO = 24577;
inline constexpr UINT VYK_UNSUPPORTED_PROTOCOL = 24578;
inline constexpr UINT VYK_NOT_VELM_FORMAT = 24579;
inline constexpr UINT VYK_CLONE_FAILED = 24580;
inline constexpr UINT VYK_NO_PARAMETER = 24581;
inline constexpr UINT VYK_BUFFERING = 24596;
inline constexpr UINT VYK_END_OF_RANGE = 24597;
inline constexpr UINT VYK_AUDIO_CORRUPT = 24598;
inline constexpr UINT VYK_FILE_MISMATCH = 24606;
inline constexpr UINT VYK_FILES_NOT_FOUND = 24607;
inline constexpr UINT VYK_NO_WAVE_FORMAT = 24608;
inline constexpr UINT VYK_TIME_OUT_OF_RANGE = 24616;
inline constexpr UINT VYK_INVALID_SOURCE = 24626;
inline constexpr UINT VYK_SAVE_IN_PROGRESS = 24676;
inline constexpr UINT VYK_NO_SAVE_IN_PROGRESS = 24677;
inline constexpr UINT VYK_NO_SAVE_DESTINATION = 24678;
inline constexpr UINT VYK_INVALID_LOCATION_NAME = 24679;
inline constexpr UINT VYK_RANGE_NOT_AVAILABLE = 24687;
inline constexpr UINT VYK_AUDIO_EXISTS = 24696;

// The shared entries, in id order.
std::span<const VykStringEntry> SharedStringEntries();

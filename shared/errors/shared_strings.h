// The texts that stand in every component library's string table, so that a code with any facility and one of
// these ids means the same everywhere: the shared failure messages (ids in interfaces/vyk_error_codes.h), the
// multimedia file failures (257-272), the fixed texts of the common failures (7221-7256, 57345-57388), the
// category registration messages and the product caption (57344).
#pragma once

#include "interfaces/vyk_error_codes.h"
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

// The shared entries, in id order.
std::span<const VykStringEntry> SharedStringEntries();

// The translation unit of a target that only makes the precompiled header for others
// (vyk_precompile_headers).

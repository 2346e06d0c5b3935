// The one source of a target that only compiles a set of precompiled headers
// for the targets of its kind to reuse (see vorn_precompile).

// The shared library's own translation unit: its code comes whole from corvane_core, so that the
// tests link exactly what the library exports.

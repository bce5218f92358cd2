// The encoders and the archive writer used by the vak tool, the tests, the
// benchmarks and the fuzzers. They are never linked into the module.

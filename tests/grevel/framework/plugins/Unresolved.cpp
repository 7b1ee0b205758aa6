// A library that cannot be loaded: it needs a symbol that nothing defines.
void grevelTestSymbolThatNobodyDefines();

namespace {
struct CallsMissing {
  CallsMissing() { grevelTestSymbolThatNobodyDefines(); }
} callsMissing;
} // namespace

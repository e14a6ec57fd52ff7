/*
 * One global holds the current context; each set, even of the same pointer, bumps the serial.
 */
#include "EngineContext.h"

namespace {
TEngineContext* Current = nullptr;
unsigned Serial = 0;
}  // namespace

TEngineContext* EngineContext() { return Current; }

void SetEngineContext(TEngineContext* Context) {
  Current = Context;
  ++Serial;
}

unsigned EngineContextSerial() { return Serial; }

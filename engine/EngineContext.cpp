#include "EngineContext.h"

namespace {
TEngineContext* Current = nullptr;
}

TEngineContext* EngineContext() { return Current; }

void SetEngineContext(TEngineContext* Context) { Current = Context; }

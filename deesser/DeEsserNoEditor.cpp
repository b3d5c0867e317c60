// The de-esser without its panel: for tests, the renderer and benchmarks, which never open an editor.
#include "DeEsser.h"

ZTEditor* DeEsser::createEditor() {
    return nullptr;
}

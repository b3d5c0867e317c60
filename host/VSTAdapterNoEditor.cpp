// Editor link of an adapter whose effect offers no editor (the headless build of the effect).
#include "VSTAdapter.h"

void VSTAdapter::createEditorWrapper() {
    // The headless effect answers no editor; the AEffect record keeps its has-editor flag clear.
    if (effect->createEditor()) setEditor(nullptr);
}

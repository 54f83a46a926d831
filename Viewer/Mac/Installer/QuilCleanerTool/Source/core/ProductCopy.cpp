/*
 * Defines the two product constants, each joining a short and a longer name to a bundle
 * identifier.
 */
#include "Viewer/Mac/Installer/QuilCleanerTool/Source/core/ProductCopy.h"

#include "protocol/CleanerRequest.h"

const Product kQuillarProduct{"Quillar", "Korvath Quillar (editor)",
                              cleaner::kEditorBundleIdentifier};
const Product kPerusaProduct{"Perusa", "Korvath Perusa (viewer)", cleaner::kViewerBundleIdentifier};

// Draws a rich-text document (RichText.h) into a QTextDocument, as the
// agreement's text view shows it.
#pragma once

#include "Viewer/Mac/Installer/QuilCleanerTool/Source/rtf/RichText.h"

class QTextDocument;

// Replaces what `target` held.
void RenderRichText(const richtext::Document& document, QTextDocument& target);

// The dialog templates of the options sheet, compiled into the program as text by
// embed_file.cmake from the .dlg files beside this header (format: platform/dialog_template.h).
#pragma once

#include <cstddef>

extern const unsigned char decoderPageTemplate[]; // 1811.dlg
extern const size_t decoderPageTemplateSize;
extern const unsigned char optionsPageTemplate[]; // 1812.dlg
extern const size_t optionsPageTemplateSize;
extern const unsigned char textPageTemplate[]; // 1814.dlg
extern const size_t textPageTemplateSize;

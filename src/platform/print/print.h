// Printing, as the layers above use it: print jobs to the destination of
// the PENCETAK value (a FAIL: directory of .prn streams and their PDF
// pages, a device or a print queue). The ESC/P reader and the PDF pages
// behind it (escp.h, pdf_render.h) are this folder's own.
#pragma once

#include "platform/print/printer.h"

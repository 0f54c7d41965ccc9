// The summary as an A4 PDF: a title page, the figures as tables (with the
// difference to the set named before, "Beza", when there are several)
// and charts drawn as vectors, labelled in Malay, in black and greys.
#pragma once

#include <string>
#include <vector>

#include "summary/sections.h"

// Writes the PDF under a temporary name beside `path` and puts it in
// place of any file of that name when it is complete. False with a Malay
// message (and nothing left behind) when it cannot be written.
bool write_summary_pdf(const std::string& path, const std::vector<SetSummary>& sets, bool ranking,
                       std::string* err);

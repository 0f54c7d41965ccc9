#include "platform/sheet/sheet.h"

bool read_sheet(const std::string& path, SheetRows* out, std::string* err, const SheetLimits&) {
    out->rows.clear();
    if (err) *err = "Fail " + path.substr(path.find_last_of('/') + 1) + " tidak dapat dibaca.";
    return false;
}

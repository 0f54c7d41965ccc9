/*
 * Builds the pickers' list by walking MP_WORKFAIL, so the table's first record lands at index 1,
 * after the fixed entry.
 */
#include "fileset/getmenusub.h"

#include "fileset/tables.h"
#include "platform/text/text.h"

std::vector<std::string> GETMENUSUB() {
    std::vector<std::string> list = {"Semua Subjek"};
    if (!db_select(MP_WORKFAIL)) return list;
    for (db_go_top(); !db_eof(); db_skip()) {
        list.push_back(db_get("KOD_MP") + trim(db_get("NAMA_MP")));
    }
    return list;
}

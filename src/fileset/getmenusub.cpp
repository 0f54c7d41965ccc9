#include "fileset/getmenusub.h"

#include "fileset/tables.h"

std::vector<std::string> GETMENUSUB() {
    std::vector<std::string> list = {"Semua Subjek"};
    if (!db_select(MP_WORKFAIL)) return list;
    for (db_go_top(); !db_eof(); db_skip()) {
        const std::string name = db_get("NAMA_MP");
        const std::size_t b = name.find_first_not_of(' ');
        const std::string trimmed =
            b == std::string::npos ? "" : name.substr(b, name.find_last_not_of(' ') - b + 1);
        list.push_back(db_get("KOD_MP") + trimmed);
    }
    return list;
}

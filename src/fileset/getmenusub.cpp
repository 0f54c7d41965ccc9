/*
 * Turns the subject table into picker lines in one pass.
 */
#include "fileset/getmenusub.h"

#include "fileset/tables.h"
#include "platform/text/text.h"

std::vector<std::string> GETMENUSUB(TableRef subjects) {
    std::vector<std::string> list = {"Semua Subjek"};
    if (!subjects) return list;
    for (subjects.go_top(); !subjects.eof(); subjects.skip()) {
        // The code keeps its padding, so names start at one column.
        list.push_back(subjects.get("KOD_MP") + trim(subjects.get("NAMA_MP")));
    }
    return list;
}

/*
 * Turns the subcommand's arguments into one directory and creates the empty candidate sheet there,
 * printing the path on success. Control runs from templat_main to write_in, which checks the
 * directory, looks for a sheet already present, loads the subject master, picks the subject
 * columns and hands both lists to write_template. The helpers report through an err string and a
 * result, which write_in turns into the exit status, so messages are printed in templat_main or
 * usage_error. The checks come before anything is written, and a refusal leaves the directory's
 * sheet as it was.
 */
#include "export/templat.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string_view>
#include <system_error>

#include "export/workbook.h"
#include "fileset/datamp.h"
#include "fileset/sheet_layout.h"
#include "platform/store/store.h"
#include "platform/term/cp437.h"
#include "platform/text/text.h"

namespace {

const char* const USAGE = "Penggunaan: raporix templat [DIREKTORI]\n";
const char* const ALIAS = "TEMPLAT";

// Today's core subjects, the template's subject columns where the master has them.
constexpr std::array<std::string_view, 5> CORE_SUBJECTS{"1103", "1119", "1249", "1449", "1511"};

int usage_error(const std::string& why) {
    std::fprintf(stderr, "raporix templat: %s\n%s", why.c_str(), USAGE);
    return 2;
}

// A file that the template would replace, or that would stand beside it
// as a second candidate sheet (the dialog reads only one): its name, or "".
std::string sheet_there(const std::string& dir) {
    std::string found;
    fileio::each_entry(dir, [&](const char* name) {
        const std::string u = upper(name);
        // Names are compared in upper case, so "calon.csv" counts too; the first match in
        // directory order is kept.
        if (found.empty() && (u == std::string(SHEET_FILE_BASE) + ".XLSX" || u == std::string(SHEET_FILE_BASE) + ".CSV"))
            found = name;
    });
    return found;
}

std::string refusal(const std::string& dir, const std::string& name) {
    const std::string path = dir + "/" + name;
    if (upper(name).ends_with(".XLSX"))
        return "Fail " + path + " sudah wujud; templat tidak ditulis supaya fail itu tidak diganti.";
    return "Fail " + path + " sudah wujud; templat tidak ditulis kerana satu direktori pusat hanya boleh ada "
           "satu fail calon.";
}

// The subjects of DATAMP.DBF in the current directory, in its record
// order (those marked deleted and blank codes left out), names decoded
// from code page 437; the built-in master when there is none.
bool read_master(std::vector<SubjectRecord>* out, std::string* err) {
    if (!fileio::exists("DATAMP.DBF")) {
        // The group is copied here but left empty for records read from disk; the template uses
        // code and name alone.
        for (const SubjectRecord& m : subject_master()) out->push_back({trim(m.code), trim(cp437_to_utf8(m.name)), m.group});
        return true;
    }
    OpenTable table;
    if (!db_open("DATAMP.DBF", ALIAS, &table, err, true)) return false;
    const int kod = table->field_pos("KOD_MP"), nama = table->field_pos("NAMA_MP");
    // Field positions count from 1. When a field is lacking the loop is skipped, yet control still
    // reaches the close below.
    const bool known = kod > 0 && nama > 0;
    for (long r = 1; known && r <= table->reccount(); ++r) {
        table->go_to(r);
        const std::string code = trim(cp437_to_utf8(table->get(kod)));
        if (!table->deleted() && !code.empty()) out->push_back({code, trim(cp437_to_utf8(table->get(nama))), ""});
    }
    table.close();
    if (!known && err) *err = "Fail DATAMP.DBF bukan induk mata pelajaran: tiada medan KOD_MP atau NAMA_MP.";
    return known;
}

// The core subjects the master has; its first five when it has none.
std::vector<SubjectRecord> columns_of(const std::vector<SubjectRecord>& master) {
    std::vector<SubjectRecord> columns;
    for (std::string_view code : CORE_SUBJECTS) {
        // Searching by core code gives the columns this list's order, not the master's: a master
        // holding 1249 before 1103 yields 1103, 1249. With duplicate codes the first record wins.
        const auto m = std::find_if(master.begin(), master.end(), [&](const SubjectRecord& s) { return s.code == code; });
        if (m != master.end()) columns.push_back(*m);
    }
    // The minimum keeps the range inside a short master: three records give three columns, an
    // empty master none.
    if (columns.empty()) columns.assign(master.begin(), master.begin() + long(std::min<std::size_t>(5, master.size())));
    return columns;
}

int write_in(const std::string& dir, std::string* path, std::string* err) {
    std::error_code ec;
    // The comma operator stores the message and then returns 2; the error_code overload keeps a
    // failed lookup from throwing.
    if (!std::filesystem::exists(dir, ec)) return *err = "direktori " + dir + " tidak wujud.", 2;
    if (!std::filesystem::is_directory(dir, ec)) return *err = dir + " bukan direktori.", 2;
    if (const std::string there = sheet_there(dir); !there.empty()) return *err = refusal(dir, there), 2;
    std::vector<SubjectRecord> master;
    if (!read_master(&master, err)) return 1;
    *path = dir + "/" + std::string(SHEET_FILE_BASE) + ".xlsx";
    fileio::remove_left_behind(dir);
    bool taken = false;
    if (write_template(*path, master, columns_of(master), &taken, err)) return 0;
    // A file can take the name after sheet_there looked. write_template reports that through
    // taken, and it ends with the same refusal and status as the early check.
    if (taken) return *err = refusal(dir, std::string(SHEET_FILE_BASE) + ".xlsx"), 2;
    return 1;
}

}  // namespace

int templat_main(const std::vector<std::string>& args) {
    bool options_end = false;
    std::vector<std::string> dirs;
    for (const std::string& a : args) {
        // After "--" even "-x" is a directory. A lone "-" is refused as an unknown option, and an
        // empty argument counts as a directory.
        if (options_end || a.empty() || a[0] != '-') dirs.push_back(a);
        else if (a == "--") options_end = true;
        else if (a == "-h" || a == "--help") return std::fputs(USAGE, stdout), 0;
        else return usage_error("pilihan " + a + " tidak dikenali.");
    }
    if (dirs.size() > 1) return usage_error("hanya satu direktori boleh diberi (diberi " + std::to_string(dirs.size()) + ").");
    // Trailing slashes go so that the joined path has one: "pusat//" becomes "pusat", while "/"
    // stays.
    std::string dir = dirs.empty() ? "." : dirs[0];
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    std::string path, err;
    int status;
    try {
        status = write_in(dir, &path, &err);
    } catch (const std::bad_alloc&) {  // the master closed with the unwinding
        err = "Templat tidak dapat ditulis: memori tidak mencukupi.";
        status = 1;
    }
    if (status == 0) std::printf("%s\n", path.c_str());
    else std::fprintf(stderr, "raporix templat: %s\n", err.c_str());
    return status;
}

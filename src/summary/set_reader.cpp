#include "summary/set_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "analysis/set_tables.h"
#include "fileset/settings.h"
#include "fileset/tables.h"
#include "platform/cp437.h"
#include "platform/file_io.h"
#include "platform/screen.h"
#include "platform/table.h"

namespace {

bool fail(std::string* err, const std::string& message) {
    if (err) *err = message;
    return false;
}

bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += n;
    }
    return true;
}

std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

bool find_set(const std::string& arg, SetOnDisk* out, std::string* err) {
    const std::string name = trim(arg);
    if (name.find(':') != std::string::npos)
        return fail(err, "Set fail " + name + ": Huruf pemacu seperti A: tiada makna di sini ! "
                         "Sila taip nama fail tanpa huruf pemacu.");
    if (FILEBASE(name).empty()) return fail(err, "Nama set fail \"" + arg + "\" kosong.");
    const std::string typed = fileio::with_default_ext(name, ".DBF");
    if (!fileio::exists(typed))
        return fail(err, "Set fail " + name + " tidak wujud (tiada fail " + fileio::host_name(typed) +
                             "). Sila beri nama set termasuk direktori dengan betul.");
    out->arg = arg;
    out->names = file_set_of(name);
    out->result_file = fileio::resolve(typed);
    const std::size_t slash = out->result_file.rfind('/');
    out->dir = slash == std::string::npos ? "." : slash == 0 ? "/" : out->result_file.substr(0, slash);
    const std::string file = out->result_file.substr(slash == std::string::npos ? 0 : slash + 1);
    out->base = file.substr(0, file.find('.'));
    return true;
}

std::vector<std::string> set_table_files(const SetOnDisk& s) {
    const WorkingFileSet& n = s.names;
    return {s.result_file,    n.candidate_file, n.subject_file, n.class_file,
            n.passcount_file, n.grade_file,     n.a1count_file};
}

SetReadLock::~SetReadLock() {
    for (int fd : fds_) close(fd);
}

bool SetReadLock::take(const SetOnDisk& set, std::string* err) {
    for (const std::string& f : set_table_files(set)) {
        const int fd = open(fileio::resolve(f).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        fds_.push_back(fd);
        if (fileio::lock_shared(fd)) continue;
        for (int held : fds_) close(held);
        fds_.clear();
        return fail(err, "Set fail " + trim(set.arg) +
                             " sedang dibuka oleh program lain dan tidak dapat digunakan sekarang.");
    }
    return true;
}

bool open_set_table(const std::string& file, const std::string& alias, std::string* err) {
    if (!fileio::exists(fileio::with_default_ext(file, ".DBF")))
        return fail(err, "Fail " + fileio::host_name(file) +
                             " tidak wujud ! Set fail ini tidak lengkap dan tidak dapat dibuka.");
    return db_use_shared(file, alias, err);
}

std::string set_school(const SetOnDisk& set) {
    const std::string cfg = fileio::resolve(set.dir + "/" + SETTINGS_FILE);
    if (!fileio::exists(cfg)) return {};
    std::vector<std::string> problems;  // the full-screen program reports these
    const std::string school = parse_settings(read_whole(cfg), problems).school;
    return valid_utf8(school) ? school : cp437_to_utf8(school);
}

bool read_figures(const SetOnDisk& set, bool complete_only, SetFigures* out, std::string* err) {
    const WorkingFileSet& n = set.names;
    std::vector<SubjectRow> subjects;
    std::vector<std::string> classes;
    std::vector<ResultRecord> records;
    std::vector<const char*> opened;
    auto open = [&](const std::string& file, const char* alias) {
        if (!open_set_table(file, alias, err)) return false;
        opened.push_back(alias);
        return true;
    };
    const bool ok = open(set.result_file, WORKFAIL) && open(n.subject_file, MP_WORKFAIL) &&
                    open(n.class_file, KELAS_NO) && read_subject_rows(&subjects, err) &&
                    read_column(KELAS_NO, "No_Kelas", &classes, err) &&
                    read_results(DAPAT_SUB(subjects), &records, err);
    for (const char* alias : opened) db_close(alias);
    if (!ok) return false;
    if (complete_only && !set_complete(records)) {
        const long long missing = unkeyed_count(records);
        return fail(err, "Set fail " + trim(set.arg) + " belum lengkap: " +
                             (missing ? std::to_string(missing) + " calon belum diberi Kehadiran."
                                      : std::string("jadual keputusannya tiada rekod.")));
    }
    *out = set_figures(records, subjects, DAPAT_KELA(classes));
    return true;
}

bool read_set_summary(const std::string& arg, SetSummary* out, std::string* err) {
    SetOnDisk set;
    SetReadLock lock;
    if (!find_set(arg, &set, err) || !lock.take(set, err) || !read_figures(set, true, &out->figures, err))
        return false;
    out->arg = arg;
    out->base = set.base;
    out->school = set_school(set);
    return true;
}

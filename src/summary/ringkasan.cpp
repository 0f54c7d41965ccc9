/*
 * Carries one request from its argument strings to an exit status: the options are parsed, every
 * set named is read into memory, and only then is output made, as text on standard output or as a
 * PDF. Error messages go to standard error, which leaves standard output to the table, the PDF's
 * path or the help asked for. One set that cannot be read does not stop the reading of the rest,
 * but it does stop the output.
 */
#include "summary/ringkasan.h"

#include <cerrno>
#include <cstdio>
#include <new>

#include "platform/store/store.h"
#include "platform/text/text.h"
#include "summary/set_reader.h"
#include "summary/summary_pdf.h"

namespace {

const char* const USAGE = "Penggunaan: raporix ringkasan [--tsv] [--kedudukan] [--pdf FAIL] SET...\n";

struct Options {
    bool tsv = false, ranking = false;
    std::string pdf;  // "" for the default name
    std::vector<std::string> sets;
};

int usage_error(const std::string& why) {
    std::fprintf(stderr, "raporix ringkasan: %s\n%s", why.c_str(), USAGE);
    return 2;
}

// 0 when the options are good, else the exit status (2, or -1 for help).
int parse(const std::vector<std::string>& args, Options* o) {
    bool pdf_given = false, options_end = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // After "--" even a name that begins with "-" is a set. Before it, a lone "-" matches no
        // option and is refused as unknown.
        if (options_end || a.empty() || a[0] != '-') o->sets.push_back(a);
        else if (a == "--") options_end = true;
        else if (a == "--tsv") o->tsv = true;
        else if (a == "--kedudukan") o->ranking = true;
        else if (a == "-h" || a == "--help") return -1;
        else if (a == "--pdf") {
            if (pdf_given) return usage_error("--pdf diberi lebih daripada sekali.");
            // The argument after --pdf is taken as the name whatever it begins with, and ++i below
            // steps over it so that it is not read again as an option or a set.
            if (i + 1 == args.size() || args[i + 1].empty())
                return usage_error("--pdf perlu nama fail.");
            pdf_given = true;
            o->pdf = args[++i];
        } else {
            return usage_error("pilihan " + a + " tidak dikenali.");
        }
    }
    // Tested after the loop, so the two options clash in whichever order they were given.
    if (o->tsv && pdf_given) return usage_error("--tsv dan --pdf tidak boleh digunakan bersama.");
    if (o->sets.empty()) return usage_error("tiada set fail diberi.");
    return 0;
}

const char* const NO_MEMORY = "memori tidak mencukupi";

// Reads one set; a failure is told on standard error.
bool read_one(const std::string& arg, SetSummary* out) {
    std::string err;
    try {
        if (read_set_summary(arg, out, &err)) return true;
    } catch (const std::bad_alloc&) {  // the set's tables closed with the unwinding
        err = "Set fail " + trim(arg) + " tidak dapat dibaca: " + NO_MEMORY + ".";
    }
    std::fprintf(stderr, "raporix ringkasan: %s\n", err.c_str());
    return false;
}

int write_tsv(const std::vector<SetSummary>& sets, bool ranking) {
    bool ok = false;
    try {
        // fwrite may only have filled the stream's buffer, so a full disk can show first at the
        // flush; without it the exit status could be 0 for lost output.
        ok = write_summary_tsv(stdout, sets, ranking) && std::fflush(stdout) == 0;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "raporix ringkasan: keluaran tidak dapat ditulis: %s.\n", NO_MEMORY);
        return 1;
    }
    if (!ok) std::fputs("raporix ringkasan: keluaran tidak dapat ditulis.\n", stderr);
    return ok ? 0 : 1;
}

// The tables of every set named, which the PDF must not replace.
std::vector<std::string> tables_named(const std::vector<std::string>& args) {
    std::vector<std::string> tables;
    for (const std::string& arg : args) {
        SetOnDisk set;
        // No lock is taken here, so result_file stays empty and set_table_files lists the result
        // table by its typed name.
        if (!find_set(arg, &set, nullptr)) continue;
        for (std::string& t : set_table_files(set)) tables.push_back(std::move(t));
    }
    return tables;
}

// 0 with the PDF written and its path printed, 1 when it could not be
// written, 2 when its name is refused.
int write_pdf(const std::string& pdf, const std::vector<std::string>& args,
              const std::vector<SetSummary>& sets, bool ranking) {
    std::string err;
    // A refused name returns before the clearing and the writing below.
    if (!may_replace(pdf, PDF_MAGIC, tables_named(args), &err)) {
        std::fprintf(stderr, "raporix ringkasan: %s\n", err.c_str());
        return 2;
    }
    const std::size_t slash = pdf.rfind('/');
    // The directory that holds the PDF: "out/r.pdf" gives "out", "/r.pdf" gives "/" and "r.pdf"
    // gives ".".
    fileio::remove_left_behind(slash == std::string::npos ? "." : slash == 0 ? "/" : pdf.substr(0, slash));
    bool ok = false;
    try {
        ok = write_summary_pdf(pdf, sets, ranking, &err);
    } catch (const std::bad_alloc&) {
        err = fileio::message(ENOMEM, pdf, "ditulis");
    }
    if (!ok) {
        std::fprintf(stderr, "raporix ringkasan: %s\n", err.c_str());
        return 1;
    }
    std::printf("%s\n", pdf.c_str());
    return 0;
}

}  // namespace

int ringkasan_main(const std::vector<std::string>& args) {
    Options o;
    if (const int status = parse(args, &o)) {
        if (status > 0) return status;
        std::fputs(USAGE, stdout);
        return 0;
    }
    std::vector<SetSummary> sets(o.sets.size());
    bool all_read = true;
    // read_one stands before the && so that it runs for every set; the other way round, the first
    // failure would hide the messages of later sets.
    for (std::size_t i = 0; i < o.sets.size(); ++i) all_read = read_one(o.sets[i], &sets[i]) && all_read;
    if (!all_read) return 1;
    if (o.ranking && !one_scheme(sets))
        return usage_error("--kedudukan tidak boleh digunakan bagi set yang skala grednya berbeza "
                           "(1A-9G dan A+-G): GPS-nya tidak dapat dibandingkan.");
    if (o.tsv) return write_tsv(sets, o.ranking);
    // The default name comes from the last set: bases A and B give "RINGKASAN-B.pdf" in the
    // current directory. parse has refused an empty list, so back() has a set.
    return write_pdf(o.pdf.empty() ? "RINGKASAN-" + sets.back().base + ".pdf" : o.pdf, o.sets, sets, o.ranking);
}

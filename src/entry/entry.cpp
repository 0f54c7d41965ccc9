#include "entry/entry.h"

#include "entry/form.h"
#include "fileset/tables.h"
#include "platform/store/store.h"
#include "platform/term/term.h"
#include "platform/text/text.h"
#include "ui/window.h"

namespace {

// A candidate is keyed once its attendance is no longer blank.
bool not_keyed(TableRef candidates, int kehadiran) {
    return trim_view(candidates.get_view(kehadiran)).empty();
}

bool ask_stop() {
    return AL_BOX("Hendak berhenti input data ?", 1, {"  Ya  ", " Tidak "}, 1, 10, 19, 18, 69) == 1;
}

// Candidate-key order over TM_SPM, kept in "temp.TMP".
bool candidate_order(TableRef candidates) {
    std::string err;
    if (index_by_candidate(candidates, KEY_TM_SPM, INDEX_CANDIDATES, &err)) return true;
    AL_BOX("Susunan calon tidak dapat dibina. " + err, 1, {}, 1, 10, 19, 18, 69);
    return false;
}

// The pass over the candidate table given, with the subject master's
// names (none when the master is not open).
bool entry_pass(TableRef candidates, TableRef master_table, EntryStart from) {
    const MasterNames master = read_subject_names(master_table);
    if (!candidates || !candidate_order(candidates)) return false;
    const int kehadiran = candidates.field_pos("Kehadiran");
    if (from == EntryStart::FirstNotKeyed) candidates.locate([=] { return not_keyed(candidates, kehadiran); });
    else candidates.go_top();
    // Only an Esc in the form stops the pass, and then only when the user
    // confirms; a refused write shows the same candidate again.
    CandidateForm form;
    while (!candidates.eof()) {
        const FormEnd end = INPUTDATA(candidates, master, form);
        if (end == FormEnd::Saved) candidates.skip(1);
        else if (end == FormEnd::Cancelled && ask_stop()) return false;
    }
    return true;
}

}  // namespace

bool PROSESDATA(const OpenSet& set, EntryStart from) {
    return entry_pass(set.candidates.get(), set.master.get(), from);
}

EntryState SEMAK_DATA(const OpenSet& set) {
    const TableRef candidates = set.candidates.get();
    if (!candidates) return {};
    const int kehadiran = candidates.field_pos("Kehadiran");
    if (!candidates.locate([=] { return not_keyed(candidates, kehadiran); })) return {};
    AL_BOX("Fail data belum lengkap. Sila masukkan data sekarang.", 1, {}, 1, 10, 19, 18, 69);
    return {true, entry_pass(candidates, set.master.get(), EntryStart::FirstNotKeyed)};
}

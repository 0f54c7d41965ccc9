#include "entry/entry.h"

#include "entry/form.h"
#include "fileset/tables.h"
#include "platform/store/store.h"
#include "platform/term/term.h"
#include "platform/text/text.h"
#include "ui/window.h"

namespace {

// A candidate is keyed once its attendance is no longer blank.
bool not_keyed(int kehadiran) { return trim_view(db_get_view(kehadiran)).empty(); }

bool ask_stop() {
    return AL_BOX("Hendak berhenti input data ?", 1, {"  Ya  ", " Tidak "}, 1, 10, 19, 18, 69) == 1;
}

// Candidate-key order over TM_SPM, kept in "temp.TMP".
bool candidate_order() {
    std::string err;
    if (index_by_candidate(KEY_TM_SPM, INDEX_CANDIDATES, &err)) return true;
    AL_BOX("Susunan calon tidak dapat dibina. " + err, 1, {}, 1, 10, 19, 18, 69);
    return false;
}

}  // namespace

bool PROSESDATA(int from) {
    const MasterNames master = read_subject_names();
    if (!db_select(TM_SPM) || !candidate_order()) return false;
    const int kehadiran = db_field_pos("Kehadiran");
    if (from == 2) db_locate([kehadiran] { return not_keyed(kehadiran); });
    else db_go_top();
    // Only an Esc in the form stops the pass, and then only when the user
    // confirms; a refused write shows the same candidate again.
    CandidateForm form;
    while (!db_eof()) {
        const FormEnd end = INPUTDATA(master, form);
        if (end == FormEnd::Saved) db_skip(1);
        else if (end == FormEnd::Cancelled && ask_stop()) return false;
    }
    return true;
}

EntryState SEMAK_DATA() {
    if (!db_select(TM_SPM)) return {};
    const int kehadiran = db_field_pos("Kehadiran");
    if (!db_locate([kehadiran] { return not_keyed(kehadiran); })) return {};
    AL_BOX("Fail data belum lengkap. Sila masukkan data sekarang.", 1, {}, 1, 10, 19, 18, 69);
    return {true, PROSESDATA(2)};
}

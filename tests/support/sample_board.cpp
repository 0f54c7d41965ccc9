/*
 * Makes up examination candidates from a seed and writes them, centre by centre, as a candidate
 * table and a subject table joined by identity card number. One generator and one set of used card
 * numbers are passed by reference through a whole run, so each centre continues where the one
 * before stopped. Within a candidate, race comes first, then religion, which depends on it, then
 * name and subjects, which depend on them. Since each draw moves the generator on, adding,
 * dropping or reordering a draw changes everything made after it for the same seed.
 */
#include "support/sample_board.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <vector>

#include "fileset/datamp.h"
#include "fileset/tables.h"

namespace {

// A small generator of our own, so that a seed gives the same tables with
// every standard library.
struct Random {
    // The generator's entire state: a copy would replay the same numbers, which is why the helpers
    // take Random by reference.
    std::uint64_t state;
    std::uint64_t next() {
        // SplitMix64: the state advances by a fixed odd step and the shifts and multiplications
        // mix a copy of it. Unsigned overflow wraps by definition, so the sequence is the same on
        // every platform.
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1; n must be positive, as zero would divide by zero.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    // Uses up one number whatever the percentage; 0 never succeeds and 100 always does.
    bool chance(int percent) { return below(100) < percent; }
    std::size_t index(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    template <class T>
    const T& pick(const std::vector<T>& v) {
        // Returns a reference into v, which must not be empty.
        return v[index(v.size())];
    }
    template <class T>
    void shuffle(std::vector<T>& v) {
        // Fisher-Yates from the back: each place swaps with one at or before it, possibly itself.
        // Lists of no or one element draw nothing.
        for (std::size_t i = v.size(); i > 1; --i) std::swap(v[i - 1], v[index(i)]);
    }
};

using Names = std::vector<std::string>;

// Picks go by position modulo the list's length, so adding, removing or reordering a name in these
// lists changes the tables a seed gives.
const Names kMalayMale = {"AHMAD", "MUHAMMAD HAFIZ", "MOHD AMIN", "AZMAN", "FAIZAL", "IZZAT",
                          "SYAFIQ", "HAKIM", "ZULKIFLI", "AIMAN", "KHAIRUL ANUAR", "RIDZUAN",
                          "NAZRI", "IRFAN", "AMIRUL", "HAZIQ"};
const Names kMalayFemale = {"NUR AISYAH", "SITI NURHALIZA", "NURUL HUDA", "FATIMAH", "AMIRAH",
                            "NORAINI", "AZLINA", "HANIS", "SYAZWANI", "FARAH", "ZULAIKHA",
                            "NADIA", "NUR AIN", "INTAN", "SITI KHADIJAH", "NABILAH"};
const Names kMalayFather = {"ISMAIL", "ABDULLAH", "HASSAN", "OTHMAN", "YUSOF", "IBRAHIM",
                            "ABDUL RAHMAN", "AZIZ", "HAMZAH", "SULAIMAN", "KAMARUDDIN", "MAHMUD",
                            "ZAKARIA", "ROSLAN", "MOHD NOOR", "ABU BAKAR"};
const Names kChineseSurname = {"TAN", "LIM", "LEE", "WONG", "ONG", "NG", "CHAN", "CHONG",
                               "TEO", "LOH", "YAP", "GOH", "CHEAH", "KHOO", "LAU", "CHIN"};
const Names kChineseMale = {"WEI MING", "KAH HOE", "JUN HAO", "CHEE KEONG", "ZHI HAO",
                            "KOK WAI", "YONG SHENG", "BOON HUAT", "JIA WEI", "KENG SOON"};
const Names kChineseFemale = {"MEI LING", "XIN YI", "HUI MIN", "SIEW LAN", "PEI SHAN",
                              "JIA HUI", "LI YING", "SHU FEN", "WAN TING", "YEE MUN"};
const Names kIndianMale = {"KUMAR", "RAJESH", "SURESH", "GANESAN", "VIGNESH", "ARVIND",
                           "PRAKASH", "DINESH", "SARAVANAN", "MUTHU"};
const Names kIndianFemale = {"PRIYA", "KAVITHA", "DEVI", "SARASWATHY", "LOGESWARI", "SHANTHI",
                             "MALAR", "REVATHI", "THILAGA", "ANUSHA"};
const Names kIndianFather = {"RAMASAMY", "SUBRAMANIAM", "MUNIANDY", "KRISHNAN", "ARUMUGAM",
                             "PERUMAL", "NADARAJAN", "SELVARAJ", "GOVINDASAMY", "MARIAPPAN"};
const Names kOtherMale = {"JOHNNY", "ROBERT", "MARTIN", "AMBROSE", "JUSTIN", "PETRUS"};
const Names kOtherFemale = {"MARY", "JOANNA", "CHRISTINA", "AGNES", "VERONICA", "ROSLINA"};
const Names kOtherFather = {"LANGGI", "JAWING", "GUNDAN", "MOJUNTIN", "SIGAR", "ENTALAI"};
const Names kForeign = {"RIZKY PRATAMA", "MARIA SANTOS", "NGUYEN VAN AN", "SITI RAHAYU",
                        "JOSE REYES", "DEWI LESTARI"};

struct Candidate {
    std::string name, ic, birth, sex, race, religion, klass;
    std::vector<std::string> subjects;
};

// The last two digits, zero-padded: 7 gives "07" and 123 gives "23". n must not be negative.
std::string two(int n) { return std::string(1, char('0' + n / 10 % 10)) + char('0' + n % 10); }

// Likewise the last four digits: 123 gives "0123", and 12345 gives "2345".
std::string four(int n) { return two(n / 100) + two(n % 100); }

// Race code by the usual shares: Melayu, Cina, India, Lain, Asing.
std::string draw_race(Random& r) {
    // The bounds are cumulative, giving shares of 62, 22, 9, 6 and 1 percent; an x of 84 is the
    // first to give "3".
    const int x = r.below(100);
    return x < 62 ? "1" : x < 84 ? "2" : x < 93 ? "3" : x < 99 ? "4" : "5";
}

// Religion: 1 Islam, 2 Buddha, 3 Hindu, 4 Kristian, 5 lain-lain.
std::string draw_religion(Random& r, const std::string& race) {
    // Drawn even for race "1", which ignores it, so religion costs one number for every race.
    const int x = r.below(100);
    if (race == "1") return "1";
    if (race == "2") return x < 80 ? "2" : x < 95 ? "4" : "5";
    if (race == "3") return x < 85 ? "3" : x < 95 ? "4" : "1";
    return x < 60 ? "4" : "1";
}

std::string draw_name(Random& r, const std::string& race, bool male) {
    if (race == "1")
        return r.pick(male ? kMalayMale : kMalayFemale) + (male ? " BIN " : " BINTI ") +
               r.pick(kMalayFather);
    if (race == "2")
        return r.pick(kChineseSurname) + " " + r.pick(male ? kChineseMale : kChineseFemale);
    if (race == "3")
        return r.pick(male ? kIndianMale : kIndianFemale) + (male ? " A/L " : " A/P ") +
               r.pick(kIndianFather);
    if (race == "4")
        return r.pick(male ? kOtherMale : kOtherFemale) + " ANAK " + r.pick(kOtherFather);
    // Whole names, taken without regard to sex.
    return r.pick(kForeign);
}

// The subjects of one candidate: Bahasa Melayu, the core, a stream and the
// languages of the candidate's community; 6 to 12 in all, codes ascending.
std::vector<std::string> draw_subjects(Random& r, const Candidate& c) {
    // The set drops duplicates and keeps the codes in ascending order, whatever order they are
    // added in.
    std::set<std::string> s = {"1103"};
    auto maybe = [&](const char* code, int percent) {
        // The draw happens even when the code is already in the set.
        if (r.chance(percent)) s.insert(code);
    };
    maybe("1119", 97);
    maybe("1249", 95);
    maybe("1449", 95);
    maybe(c.religion == "1" ? "1223" : "1225", 95);
    if (r.chance(40)) {  // science stream
        maybe("3472", 90);
        maybe("4531", 85);
        maybe("4541", 85);
        maybe("4551", 70);
    } else {
        maybe("1511", 90);
        maybe("2280", 50);
        maybe("2215", 30);
        maybe("2611", 30);
        maybe("3666", 25);
        maybe("3667", 20);
        maybe("3756", 35);
        maybe("4561", 10);
    }
    if (c.religion == "1") {
        maybe("5226", 15);
        maybe("5227", 10);
        maybe("5228", 8);
        maybe("2361", 8);
    }
    if (c.race == "2") {
        maybe("6351", 70);
        maybe("9216", 10);
    }
    if (c.race == "3") {
        maybe("6354", 60);
        maybe("9217", 10);
    }
    // Two draws: the first settles which of the two codes is offered, the second whether it is
    // taken.
    if (c.race == "4") maybe(r.chance(50) ? "6356" : "6357", 40);
    maybe("2205", 5);
    // Filled up from the subjects of the seasons graded 1A to 9G: the
    // master less those only today's seasons have, so that a seed gives
    // the tables it always gave.
    static const std::vector<SubjectRecord> master = [] {
        std::vector<SubjectRecord> older;
        for (const SubjectRecord& m : subject_master())
            if (m.code != "3766" && m.code != "3767" && m.code != "3770") older.push_back(m);
        return older;
    }();
    while (s.size() < 6) s.insert(r.pick(master).code);
    std::vector<std::string> list(s.begin(), s.end());
    while (list.size() > 12) {
        // With 13 codes, index(12) gives 0 to 11, so i runs from 1 to 12. Erasing keeps the rest
        // in order.
        const std::size_t i = 1 + r.index(list.size() - 1);  // never the first, 1103
        list.erase(list.begin() + static_cast<long>(i));
    }
    return list;
}

// The subjects of a candidate of a season graded A+ to G: today's core
// (Bahasa Melayu, Bahasa Inggeris, Sejarah, Matematik, Pendidikan Islam or
// Moral), a science or an arts and commerce stream, and the languages of
// the candidate's community; codes ascending, at most 12.
std::vector<std::string> draw_todays_subjects(Random& r, const Candidate& c) {
    std::set<std::string> s = {"1103", "1119", "1249", "1449"};
    auto maybe = [&](const char* code, int percent) {
        if (r.chance(percent)) s.insert(code);
    };
    s.insert(c.religion == "1" ? "1223" : "1225");
    if (r.chance(45)) {  // science stream
        maybe("3472", 90);
        maybe("4531", 90);
        maybe("4541", 90);
        maybe("4551", 75);
        maybe("3770", 15);
    } else {
        s.insert("1511");
        maybe("2611", 35);
        maybe("3756", 40);
        maybe("3766", 35);
        maybe("3767", 30);
    }
    if (c.religion == "1") {
        maybe("5226", 20);
        maybe("5228", 10);
        maybe("2361", 10);
    }
    if (c.race == "2") maybe("6351", 70);
    if (c.race == "3") maybe("6354", 60);
    // The highest codes go first when there are too many. For race and religion "1" with every
    // science draw succeeding, 5 core, 5 stream and 3 further subjects make 13, and 5228 is
    // dropped.
    std::vector<std::string> list(s.begin(), s.end());
    while (list.size() > 12) list.pop_back();
    return list;
}

// Identity card numbers are unique across all centres.
Candidate draw_candidate(Random& r, const std::vector<std::string>& classes,
                         std::set<std::string>& used_ic, bool today = false) {
    Candidate c;
    const bool male = r.chance(49);
    c.sex = male ? "1" : "2";
    c.race = draw_race(r);
    c.religion = draw_religion(r, c.race);
    c.name = draw_name(r, c.race, male);
    // Days stop at 28 so that the date exists in every month.
    const int day = 1 + r.below(28), month = 1 + r.below(12), year = today ? 8 : 83;
    c.birth = two(day) + two(month) + two(year);
    // Only the last six digits are drawn again on a clash; the birth date and sex stay. That
    // leaves 14 x 1000 x 5 = 70,000 numbers for each date and sex, and the loop ends only while
    // one is free.
    do {
        // The last digit is odd for males and even for females, matching the sex field: a draw of
        // 3 gives 7 or 6.
        const int last = r.below(5) * 2 + (male ? 1 : 0);
        // Year first here, unlike birth, which is day first: 5 March 83 is "830305" in the number
        // and "050383" in birth.
        c.ic = two(year) + two(month) + two(day) + two(1 + r.below(14)) +
               four(r.below(1000) * 10 + last);
    } while (!used_ic.insert(c.ic).second);
    c.klass = r.pick(classes);
    // Must follow race and religion, which decide the languages and the religious subjects.
    c.subjects = today ? draw_todays_subjects(r, c) : draw_subjects(r, c);
    return c;
}

bool write_centre(const std::string& dir, int k, int count, Random& r,
                  std::set<std::string>& used_ic, std::string* err, bool today = false) {
    // About one class for every 35 candidates, kept between 2 and 6: 10 candidates give 2 classes,
    // 100 give 3.
    const int class_count = std::clamp(count / 35 + 1, 2, 6);
    std::vector<std::string> classes;
    for (int i = 0; i < class_count; ++i) classes.push_back(std::string("5") + char('A' + i));
    const std::string centre = "JA" + std::to_string(100 + k);
    std::vector<RecordValues> people, subjects;
    for (int i = 1; i <= count; ++i) {
        const Candidate c = draw_candidate(r, classes, used_ic, today);
        // The values go by position, so their order has to match board_candidate_layout().
        // Candidate numbers follow the order of drawing and stay distinct up to a count of 9999.
        people.push_back({c.name, c.ic, c.birth, c.sex, c.race, c.religion, centre, four(i), c.klass});
        for (const std::string& code : c.subjects) subjects.push_back({c.ic, code});
    }
    // Shuffled only after numbering, so a record's place in the table says nothing of its number.
    // Both shuffles draw from the shared generator and so affect the next centre too.
    r.shuffle(people);
    r.shuffle(subjects);
    std::error_code ec;
    // A directory that already exists is no error, and the error code keeps this call from
    // throwing on file system failures.
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        if (err) *err = "Direktori " + dir + " tidak dapat dicipta.";
        return false;
    }
    // The subject table is not attempted when the candidate table fails; a candidate table already
    // written stays if the subject table fails.
    return db_create_filled(dir + "/SPM2K_C.dbf", board_candidate_layout(), people, err) &&
           db_create_filled(dir + "/SPM2K_M.dbf", board_subject_layout(), subjects, err);
}

}  // namespace

bool write_sample_board(const std::string& dir, int centres, int per_centre, std::uint64_t seed,
                        std::string* err) {
    Random r{seed};
    std::set<std::string> used_ic;
    for (int k = 1; k <= centres; ++k) {
        // The first failure ends the run, leaving the centres already written on disk.
        if (!write_centre(dir + "/PUSAT" + std::to_string(k), k, per_centre, r, used_ic, err))
            return false;
    }
    return true;
}

bool write_todays_sample_board(const std::string& dir, int first, int centres, int per_centre,
                               std::uint64_t seed, std::string* err) {
    // Seeded afresh for each call, and k takes no part in the draws: the same seed gives the same
    // people from first = 1 or first = 3, under other centre numbers.
    Random r{seed};
    // Card numbers are kept distinct within one call only.
    std::set<std::string> used_ic;
    for (int k = first; k < first + centres; ++k) {
        if (!write_centre(dir + "/PUSAT" + std::to_string(k), k, per_centre, r, used_ic, err, true))
            return false;
    }
    return true;
}

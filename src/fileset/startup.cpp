#include "fileset/startup.h"

#include "fileset/datamp.h"
#include "platform/store/store.h"

std::vector<std::string> start_up_files() {
    std::vector<std::string> problems;
    // What writers killed before they finished left in the working directory.
    fileio::remove_left_behind(".");
    std::string err;
    if (!write_subject_master(&err)) problems.push_back(err);
    return problems;
}

// The table store, as the layers above use it: dBASE III tables in work
// areas under aliases, with their indexes (table.h), over the file layer
// through which every change to a file on disk goes (file_io.h), and the
// streaming writer of a new file put in place whole (new_file.h).
#pragma once

#include "platform/store/file_io.h"
#include "platform/store/new_file.h"
#include "platform/store/table.h"

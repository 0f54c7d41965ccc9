#include "fileset/transfer.h"

void PINDAHDATA() {}

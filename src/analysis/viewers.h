// The on-screen viewers of the stored analyses, and the choice of the
// order in which the candidates are listed. They read the tables of the
// open set as stored and change no data.
#pragma once

#include "platform/store/store.h"

// The pass-count table by race and sex or by class.
void PILIH_PANG(TableRef pass_counts);
// The subject grade table: all subjects at once, or one chosen subject by
// race and sex or by class, until Esc in the subject menu; the subjects
// offered are those of the set subject table.
void PILIHSB(TableRef subjects, TableRef grades);
// Asks for candidate-number or ranking order and builds "index.tmp" on
// the result table in that order, which stays in force.
void PILIH_INDE(TableRef results);

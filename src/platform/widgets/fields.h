// Input fields of fixed width at a row and column, read together.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

struct InputField {
    int row = 0;
    int col = 0;
    // The value; its length is the field's width and stays so.
    std::string value;
    // "@!" upper-cases letters as they are typed.
    std::string picture;
    // Run when the user tries to leave the field; a refused value keeps
    // the cursor in the field, silently.
    std::function<bool(const std::string&)> valid;
    // Set when the field is asked again after its value was refused: the
    // first printable key replaces the whole old value, Enter alone keeps
    // it, and any other key edits it as usual. Cleared by the first key
    // that does not leave the field.
    bool reasked = false;
};

// Shows the fields (the active one in the enhanced colour of the current
// colour string, the others in its unselected colour) and edits them
// until Enter on the last field or Esc. Returns the key that ended the
// reading; last_key() says the same.
int read_fields(std::span<InputField> fields);
// One field on its own.
int read_field(InputField& field);

// Insert mode is one setting for every field of the run, as Ins leaves it.
bool insert_mode();

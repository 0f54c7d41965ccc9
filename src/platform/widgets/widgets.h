// The widgets, as the layers above use them: prompt menus and pick lists
// (menu.h), input fields read together (fields.h) and the table browser
// (browse.h).
#pragma once

#include "platform/widgets/browse.h"
#include "platform/widgets/fields.h"
#include "platform/widgets/menu.h"

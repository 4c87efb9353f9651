#pragma once
// Everything of the interface in one include.
#include "ui/basic.h"
#include "ui/button.h"
#include "ui/containers.h"
#include "ui/control.h"
#include "ui/draw_list.h"
#include "ui/font.h"
#include "ui/gui.h"
#include "ui/label.h"
#include "ui/line_edit.h"
#include "ui/range.h"
#include "ui/text_layout.h"
#include "ui/theme.h"

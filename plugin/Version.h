#pragma once

// The module's version: the exports record's text and the Windows version
// resource are made from these.
#define QDRL_VERSION_NUMBERS 1, 0, 0, 30
#define QDRL_VERSION_TEXT "1.0.0.30"

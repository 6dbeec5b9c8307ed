// The one Windows SDK header WebView2.h includes that mingw-w64 lacks: the token
// its add_/remove_ event methods exchange.
#pragma once

typedef struct EventRegistrationToken {
    __int64 value;
} EventRegistrationToken;

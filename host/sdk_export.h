#pragma once

// Symbols of the host's SDK library (pluginsdk) and of the plug-in base class.
// The SDK library defines QDRL_BUILDING_SDK; the module defines QDRL_BUILDING_MODULE.
#if defined(_WIN32)
#    if defined(QDRL_BUILDING_SDK)
#        define SDK_API __declspec(dllexport)
#    else
#        define SDK_API __declspec(dllimport)
#    endif
#    if defined(QDRL_BUILDING_MODULE)
#        define PLUGIN_API __declspec(dllexport)
#    else
#        define PLUGIN_API
#    endif
#else
#    define SDK_API __attribute__((visibility("default")))
#    define PLUGIN_API __attribute__((visibility("default")))
#endif

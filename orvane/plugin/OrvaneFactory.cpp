// The plug-in's entry point: the one factory instance, registered with the host when the
// library is loaded and exported with C linkage as `OrvaneFactoryInitializer`.
#include "Orvane.h"

#include <grevel/PluginLister.h>

GREVEL_PLUGIN(Orvane)

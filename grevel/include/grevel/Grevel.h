#pragma once

// Everything a plug-in of the host may use.
#include <grevel/DataSet.h>
#include <grevel/Elements.h>
#include <grevel/Graph.h>
#include <grevel/Iterator.h>
#include <grevel/Log.h>
#include <grevel/MutableContainer.h>
#include <grevel/Plugin.h>
#include <grevel/PluginLister.h>
#include <grevel/PluginProgress.h>
#include <grevel/Property.h>
#include <grevel/Release.h>
#include <grevel/Vector.h>

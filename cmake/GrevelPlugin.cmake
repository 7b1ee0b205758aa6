# grevel_plugin(target sources...): builds a third-party plug-in for an installed host.
# The library hides every symbol but its factory and goes to the host's plug-in folder
# on installation.
function(grevel_plugin target)
  add_library(${target} MODULE ${ARGN})
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden
                                             VISIBILITY_INLINES_HIDDEN ON PREFIX "lib")
  target_link_libraries(${target} PRIVATE grevel::grevel)
  target_compile_features(${target} PRIVATE cxx_std_20)
endfunction()

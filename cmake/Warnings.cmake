# Strict warnings for the project's own code only; JUCE's sources keep their own settings.
add_library(dz_warnings INTERFACE)
target_compile_options(dz_warnings INTERFACE
  -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion -Wnon-virtual-dtor -Woverloaded-virtual)

# Applies the strict warnings to the given source files of a target that also compiles JUCE.
function(dz_strict_sources)
  get_target_property(_flags dz_warnings INTERFACE_COMPILE_OPTIONS)
  set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${_flags}")
endfunction()

# Runs the headless host's soak on the built bundle for one layout: `cmake -DHOST=... -DMODULE=...
# -DCHANNELS=1|2 -DREPORT=... -DHOME_DIR=... -P RunSoak.cmake`. The environment may set
# DZ_SOAK_SECONDS (seconds of audio per rate, default 600, ten minutes) and DZ_SOAK_SEED (default 1).
# The soak prints a line per rate; on a violation it names the rate, time, block, material and
# settings, and this script fails.

set(seconds 600)
if(NOT "$ENV{DZ_SOAK_SECONDS}" STREQUAL "")
  set(seconds "$ENV{DZ_SOAK_SECONDS}")
endif()

set(seed 1)
if(NOT "$ENV{DZ_SOAK_SEED}" STREQUAL "")
  set(seed "$ENV{DZ_SOAK_SEED}")
endif()

# MODULE is NAME.vst3/Contents/x86_64-linux/NAME.so
get_filename_component(bundle "${MODULE}" DIRECTORY)
get_filename_component(bundle "${bundle}" DIRECTORY)
get_filename_component(bundle "${bundle}" DIRECTORY)

# Whatever the plug-in or the framework writes under the home folder stays in the build tree.
file(MAKE_DIRECTORY "${HOME_DIR}")
set(ENV{HOME} "${HOME_DIR}")

execute_process(
  COMMAND "${HOST}" soak "${bundle}" --seconds "${seconds}" --seed "${seed}" --channels "${CHANNELS}"
          --report "${REPORT}"
  RESULT_VARIABLE status)

if(NOT status EQUAL 0)
  message(FATAL_ERROR "the soak failed (exit status ${status}); the whole run is in ${REPORT}")
endif()

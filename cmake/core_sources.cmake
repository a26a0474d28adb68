# Source lists shared by the host build and the DOS build.
set(MERVOX_ENGINE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../engine/template_set.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../engine/search.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../engine/dialogue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../engine/walk.cpp
)
set(MERVOX2_SOURCES ${CMAKE_CURRENT_LIST_DIR}/../tools/mervox2.cpp)
set(MERVOX_HOST_PLATFORM_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../platform/console_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../platform/host/console.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../platform/host/files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../platform/host/paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../platform/host/directory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../platform/host/timer.cpp
)
# MERVOX on the simulated adapter (the host programs, MERVOXS.COM) and on
# the game port at 0x201 (MERVOX.COM): one program, an entry file per port.
set(MERVOX_SOURCES ${CMAKE_CURRENT_LIST_DIR}/../tools/mervox.cpp
                   ${CMAKE_CURRENT_LIST_DIR}/../tools/mervox_simulated.cpp)
set(MERVOX_HARDWARE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/../tools/mervox.cpp
                            ${CMAKE_CURRENT_LIST_DIR}/../tools/mervox_hardware.cpp)

# Build pieces of the agent beyond the globbed agent/*.cpp: speech synthesis (espeak-ng) and the
# agent's tests. Included from service/CMakeLists.txt after quorix_service_core is defined.

pkg_check_modules(ESPEAK_NG REQUIRED IMPORTED_TARGET espeak-ng)
target_sources(quorix_service_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../speech/speech.cpp)
target_link_libraries(quorix_service_core PUBLIC PkgConfig::ESPEAK_NG)

if(QUORIX_TESTS)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/tests ${CMAKE_CURRENT_BINARY_DIR}/agent-tests)
endif()

# The measuring client of the observer benchmark (bench/agent/run): plain sockets and epoll.
add_executable(quorix_bench_observers ${CMAKE_CURRENT_LIST_DIR}/../../bench/agent/observer_client.cpp)

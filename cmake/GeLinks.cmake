# How the libraries depend on each other. The engine's subsystems call each other both
# ways (the director draws through the renderer, nodes reach the director), so they
# form one link group; static libraries allow that cycle.
set(GE_ENGINE_LIBS ge2d_core ge2d_renderer ge2d_scene ge2d_director ge2d_text ge2d_ui ge2d_platform ge2d_audio)
foreach(lib ${GE_ENGINE_LIBS})
  target_link_libraries(${lib} PUBLIC ge2d_deps)
  set_property(TARGET ${lib} PROPERTY LINK_INTERFACE_MULTIPLICITY 3)
endforeach()
target_link_libraries(ge2d_core PUBLIC ge2d_renderer ge2d_scene ge2d_director ge2d_text ge2d_ui ge2d_platform ge2d_audio)
foreach(lib ge2d_renderer ge2d_scene ge2d_director ge2d_text ge2d_ui ge2d_platform ge2d_audio)
  target_link_libraries(${lib} PUBLIC ge2d_core)
endforeach()

target_link_libraries(wqsdk PUBLIC ge2d_core PkgConfig::SQLITE3 PkgConfig::CURL PkgConfig::CRYPTO)
target_link_libraries(game_play PUBLIC ge2d_core wqsdk)
target_link_libraries(game_screens PUBLIC game_play)

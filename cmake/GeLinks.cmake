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

# The ad SDK stands beside the game: only it links the network, storage and digest
# libraries, and the game's play layer does not link it (it reaches adverts through an
# interface the application fills in).
target_link_libraries(wqsdk PUBLIC ge2d_core nlohmann_json::nlohmann_json
  PRIVATE PkgConfig::SQLITE3 PkgConfig::CURL PkgConfig::CRYPTO)
target_link_libraries(game_play PUBLIC ge2d_core)
target_link_libraries(game_screens PUBLIC game_play)
# Cross-promotion pictures are checked by decoding them.
target_link_libraries(wqsdk PRIVATE PkgConfig::PNG)

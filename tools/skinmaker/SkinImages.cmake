# The skin's images, as tools/skinmaker draws them ("default.<name>.png").
include_guard(GLOBAL)

set(KT_SKIN_IMAGES
  Back TitleRight
  Min MinUp MinDown Max MaxUp MaxDown Exit ExitUp ExitDown
  BtmLeft BtmRight
  PgUp PgUpUp PgUpDown Pause PauseUp PauseDown Play PlayUp PlayDown
  Stop StopUp StopDown PgDn PgDnUp PgDnDown
  Snd SndUp SndDown
  BtmLeft02 BtmRight02 Visual01 Visual02 LeftPanel RightPanel)

# kt_skin_images(<var>): the skin's PNG files, drawn into the calling folder's build folder by
# skinmaker whenever it changes; <var> := their paths, for kt_embed_pack's FILES.
function(kt_skin_images var)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/skin)
  set(pngs)
  foreach(name ${KT_SKIN_IMAGES})
    list(APPEND pngs ${dir}/default.${name}.png)
  endforeach()
  add_custom_command(
    OUTPUT ${pngs}
    COMMAND $<TARGET_FILE:skinmaker> --out ${dir}
    DEPENDS skinmaker
    COMMENT "Drawing the skin's images"
    VERBATIM)
  set(${var} ${pngs} PARENT_SCOPE)
endfunction()

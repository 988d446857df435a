# Sound effects: each recipe sNN.txt is synthesised to sNN.wav and encoded to sNN.csf in the
# smallest encoding that gives the samples back exactly. The .csf files go into the archive; the
# WAV files stay beside them for listening.

set(ZEV_SOUND_NUMBERS 01 02 03 04 05 06 07 08 09 0A 0B 0C 0E 0F)  # never 0D
set(ZEV_SOUNDS_OUT ${ZEV_CONTENT_OUT}/content/sounds)
file(MAKE_DIRECTORY ${ZEV_SOUNDS_OUT})

set(ZEV_SOUND_FILES "")
foreach(number ${ZEV_SOUND_NUMBERS})
  set(recipe ${CMAKE_CURRENT_LIST_DIR}/s${number}.txt)
  set(wav ${ZEV_SOUNDS_OUT}/s${number}.wav)
  set(csf ${ZEV_SOUNDS_OUT}/s${number}.csf)
  add_custom_command(OUTPUT ${wav} ${csf}
    COMMAND $<TARGET_FILE:zevdata> sound synth ${recipe} ${wav}
    COMMAND $<TARGET_FILE:zevdata> sound encode ${wav} ${csf} --encoding auto
    DEPENDS ${recipe} zevdata
    COMMENT "Sound effect s${number}"
    VERBATIM)
  list(APPEND ZEV_SOUND_FILES ${csf})
endforeach()

add_custom_target(zev_sounds ALL DEPENDS ${ZEV_SOUND_FILES})
list(APPEND ZEV_ARCHIVE_FILES ${ZEV_SOUND_FILES})

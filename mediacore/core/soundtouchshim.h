#pragma once

// Plain functions over a SoundTouch instance for 16-bit interleaved samples,
// so the renderer stays procedural. Debian builds SoundTouch with float
// samples; the shim converts on the way in and out.

#ifdef __cplusplus
extern "C" {
#endif

typedef struct soundtouch_instance soundtouch_instance;

soundtouch_instance *soundtouch_create(void);
void soundtouch_destroy(soundtouch_instance *st);
void soundtouch_setup(float tempo_change, float rate_change, unsigned channels, int sample_rate,
                      soundtouch_instance *st);
void soundtouch_put_samples(const short *samples, unsigned frames, soundtouch_instance *st);
unsigned soundtouch_receive_samples(short *output, unsigned max_frames, soundtouch_instance *st);
void soundtouch_set_tempo(float percent, soundtouch_instance *st);

#ifdef __cplusplus
}
#endif

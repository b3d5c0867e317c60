/* Stands in for the ALSA sequencer device, which containers and CI machines lack, so that the
 * Qtractor application starts its engine under a JACK dummy server. Preloaded into Qtractor only:
 * every sequencer call that takes the handle answers as an idle sequencer with no other clients
 * would; the accessors of alsa-lib's info records are left to alsa-lib. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <poll.h>
#include <stddef.h>
#include <string.h>
#include <unistd.h>

/* Defines alsa-lib's sequencer functions under their own names, so that the preloaded versions are
   found before the library's. Opening yields the address of a static as the handle, which the
   other calls ignore; changes report success without effect, and searches for other clients and
   ports end at once. The state is a port counter and a pipe, shared by all handles. */
static int dummy_handle;
/* Ports are numbered 0, 1, 2 and so on; deleting one does not free its number. */
static int next_port;
/* The -1 marks the pipe as not yet created. */
static int pipe_fds[2] = {-1, -1};

/* The records are opaque, so their size comes from the installed alsa-lib; RTLD_NEXT searches the
   libraries after this one. If the function is missing, the size is 0 and the callers' memset
   clears nothing. */
static size_t real_size(const char* name) {
    size_t (*sizeof_fn)(void) = (size_t (*)(void))dlsym(RTLD_NEXT, name);
    return sizeof_fn ? sizeof_fn() : 0;
}

int snd_seq_open(void** handle, const char* name, int streams, int mode) {
    (void)name, (void)streams, (void)mode;
    *handle = &dummy_handle;
    return 0;
}
int snd_seq_close(void* h) { (void)h; return 0; }
int snd_seq_client_id(void* h) { (void)h; return 128; }
int snd_seq_set_client_name(void* h, const char* name) { (void)h, (void)name; return 0; }
int snd_seq_create_simple_port(void* h, const char* name, unsigned caps, unsigned type) {
    (void)h, (void)name, (void)caps, (void)type;
    return next_port++;
}
int snd_seq_delete_simple_port(void* h, int port) { (void)h, (void)port; return 0; }
int snd_seq_get_port_info(void* h, int port, void* info) {
    (void)h, (void)port;
    /* Clearing the record keeps the caller from reading whatever its memory held before. */
    memset(info, 0, real_size("snd_seq_port_info_sizeof"));
    return 0;
}
int snd_seq_set_port_info(void* h, int port, void* info) { (void)h, (void)port, (void)info; return 0; }
int snd_seq_get_queue_status(void* h, int q, void* status) {
    (void)h, (void)q;
    /* An all-zero status reads as a queue standing at tick 0 and time 0. */
    memset(status, 0, real_size("snd_seq_queue_status_sizeof"));
    return 0;
}
int snd_seq_get_queue_tempo(void* h, int q, void* tempo) {
    (void)h, (void)q;
    memset(tempo, 0, real_size("snd_seq_queue_tempo_sizeof"));
    return 0;
}
int snd_seq_set_queue_tempo(void* h, int q, void* tempo) { (void)h, (void)q, (void)tempo; return 0; }
int snd_seq_set_queue_timer(void* h, int q, void* timer) { (void)h, (void)q, (void)timer; return 0; }
int snd_seq_alloc_queue(void* h) { (void)h; return 0; }
int snd_seq_free_queue(void* h, int q) { (void)h, (void)q; return 0; }
int snd_seq_control_queue(void* h, int q, int type, int value, void* ev) {
    (void)h, (void)q, (void)type, (void)value, (void)ev;
    return 0;
}
/* Must agree with the single entry that snd_seq_poll_descriptors fills. */
int snd_seq_poll_descriptors_count(void* h, short events) { (void)h, (void)events; return 1; }
int snd_seq_poll_descriptors(void* h, struct pollfd* pfds, unsigned int space, short events) {
    (void)h;
    if (space < 1) return 0;
    /* Created on the first call and reused later, so repeated calls give the same descriptor. If
       it cannot be made, 0 tells the caller that no entry was filled. */
    if (pipe_fds[0] < 0 && pipe(pipe_fds) != 0) return 0;
    /* The write end stays open and unused: closing it would wake the poller with a hang-up. */
    pfds[0].fd = pipe_fds[0]; /* never becomes readable */
    pfds[0].events = events;
    pfds[0].revents = 0;
    return 1;
}
/* This is the answer of a non-blocking sequencer with an empty queue; ev is left untouched. */
int snd_seq_event_input(void* h, void** ev) { (void)h, (void)ev; return -EAGAIN; }
int snd_seq_event_input_pending(void* h, int fetch) { (void)h, (void)fetch; return 0; }
/* The event is dropped, and 0 reports that nothing waits in the output buffer. */
int snd_seq_event_output(void* h, void* ev) { (void)h, (void)ev; return 0; }
int snd_seq_event_output_direct(void* h, void* ev) { (void)h, (void)ev; return 0; }
int snd_seq_drain_output(void* h) { (void)h; return 0; }
int snd_seq_drop_output(void* h) { (void)h; return 0; }
int snd_seq_drop_input(void* h) { (void)h; return 0; }
int snd_seq_free_event(void* ev) { (void)ev; return 0; }
int snd_seq_remove_events(void* h, void* rm) { (void)h, (void)rm; return 0; }
int snd_seq_subscribe_port(void* h, void* sub) { (void)h, (void)sub; return 0; }
int snd_seq_unsubscribe_port(void* h, void* sub) { (void)h, (void)sub; return 0; }
/* A negative result ends the caller's enumeration at its first step; answering 0 would keep such a
   loop running forever. */
int snd_seq_query_next_client(void* h, void* info) { (void)h, (void)info; return -ENOENT; }
int snd_seq_query_next_port(void* h, void* info) { (void)h, (void)info; return -ENOENT; }
int snd_seq_query_port_subscribers(void* h, void* subs) { (void)h, (void)subs; return -ENOENT; }
int snd_seq_get_any_client_info(void* h, int client, void* info) { (void)h, (void)client, (void)info; return -ENOENT; }
int snd_seq_get_any_port_info(void* h, int client, int port, void* info) {
    (void)h, (void)client, (void)port, (void)info;
    return -ENOENT;
}

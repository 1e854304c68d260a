// Loaded by basic.html. With ?other=<url> the page also fetches that address
// (an image on a second server), to see requests to other hosts.
window.basicScriptRan = true;
document.addEventListener('DOMContentLoaded', function () {
    var other = new URLSearchParams(location.search).get('other');
    if (other) {
        var image = new Image();
        image.src = other;
        document.body.appendChild(image);
    }
});
